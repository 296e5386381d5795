#include <unistd.h>

#include <iostream>

#include "cli/client.h"

int main(int argc, char** argv) {
  return tilmo::cli::RunClient(argc, argv, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
}
