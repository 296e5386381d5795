/* SPDX-License-Identifier: GPL-2.0-or-later */
/* The agent runs where the monitor puts it; code, constants, buffers and stack share the
   3,072 bytes from there, and the link fails when they do not fit. */
ENTRY(_start)

MEMORY
{
  agent (rwx) : ORIGIN = 0x00200B40, LENGTH = 3072
}

SECTIONS
{
  .text : {
    KEEP(*(.entry))
    *(.text .text.*)
    *(.rodata .rodata.*)
    *(.data .data.*)
  } > agent
  .bss (NOLOAD) : {
    . = ALIGN(4);
    *(.bss .bss.* COMMON)
  } > agent
  .stack (NOLOAD) : {
    . = ALIGN(8);
    . += 256;
    __stack_top = .;
  } > agent
  /DISCARD/ : { *(.comment) *(.ARM.attributes) *(.ARM.exidx*) *(.note*) }
}
