/* SPDX-License-Identifier: GPL-2.0-or-later */
/*
 * The device agent: uploaded and started like the page loaders, then serves the host's framed
 * requests (page sums, reads, windowed writes, the CRC-32 check and go-ahead, the end) as
 * device/agent_protocol.md describes. Built by scripts/build_agent.sh into the byte table the
 * host carries.
 *
 * One polling loop, no interrupts: it sends pending reply bytes when the transmitter is free,
 * takes a byte when the debug unit holds one, and otherwise looks at the flash's ready bit, so
 * that the next write frame arrives in one buffer while the flash programs the page taken from
 * the other. Commands that answer at length (sums, reads, the check) first let every write
 * finish, then stream their answer; the host sends nothing meanwhile.
 */
#include <stdint.h>

typedef uint32_t u32;
typedef uint8_t u8;

#define REG(address) (*(volatile u32*)(address))
#define DBGU_STATUS REG(0xFFFFF214)
#define DBGU_RECEIVE REG(0xFFFFF218)
#define DBGU_TRANSMIT REG(0xFFFFF21C)
#define FLASH_COMMAND REG(0xFFFFFF64)
#define FLASH_STATUS REG(0xFFFFFF68)
#define RESET_CONTROL REG(0xFFFFFD00)

#define RX_READY 1u
#define TX_READY 2u
#define FLASH_READY 1u

#define FLASH_BASE 0x00100000u
#define PAGES 512u
#define PAGE_SIZE 256u

#define KEY 0x5A000000u
#define WRITE_PAGE 0x1u
#define SET_BIT_ONE (KEY | 0x100u | 0xBu)
#define CLEAR_BIT_ONE (KEY | 0x100u | 0xDu)
/* Processor, peripherals and the external line. */
#define RESET 0xA500000Du

/* The entry word (harmless in ARM state with N clear), the stack, and main. */
__asm__(
    "  .section .entry, \"ax\"\n"
    "  .arm\n"
    "  .global _start\n"
    "_start:\n"
    "  .word 0x47784770\n"
    "  ldr sp, 1f\n"
    "  bl main\n"
    "0: b 0b\n"
    "1: .word __stack_top\n"
    "  .text\n");

/* A taken write frame waiting for the flash. */
struct slot {
  u32 data[PAGE_SIZE / 4];
  u32 seq;
  u32 page;
};

static struct {
  struct slot slots[2];
  /* Taken frames not yet in the flash: slots[head] first, then slots[head ^ 1]. The frame
     being received goes into slots[(head + queued) & 1]. */
  u32 head;
  u32 queued;
  /* A page is programming; its 'Y' goes out once the flash is ready. */
  u32 busy;
  u32 busy_seq;

  /* Reply bytes waiting for the transmitter. */
  u8 ring[16];
  u32 ring_in;
  u32 ring_out;

  /* The frame being received. */
  u32 state;
  u32 command;
  u32 length;
  u32 index;
  u32 crc16;
  u8 head_bytes[6];

  /* Writing: set by 'B'. */
  u32 writing;
  u32 bit_cleared;
  u32 frames;
  u32 expected;

  /* The last 'K' and whether its 'C' covered every page and nothing was written since. */
  u32 checked;
  u32 check_full;
} g;

enum { SEEK_A5, SEEK_5A, COMMAND, BODY, CRC_HIGH, CRC_LOW };

static const u32 crc32_nibbles[16] = {
    0x00000000, 0x1DB71064, 0x3B6E20C8, 0x26D930AC, 0x76DC4190, 0x6B6B51F4, 0x4DB26158, 0x5005713C,
    0xEDB88320, 0xF00F9344, 0xD6D6A3E8, 0xCB61B38C, 0x9B64C2B0, 0x86D3D2D4, 0xA00AE278, 0xBDBDF21C,
};

static u32 crc16_add(u32 crc, u32 byte) {
  crc ^= byte << 8;
  for (int bit = 0; bit < 8; ++bit) {
    crc <<= 1;
    if (crc & 0x10000) crc ^= 0x11021;
  }
  return crc;
}

/* Runs pages [first, first + count) of the flash through a reflected CRC-32 register. */
static u32 crc32_pages(u32 crc, u32 first, u32 count) {
  const u8* p = (const u8*)(FLASH_BASE + first * PAGE_SIZE);
  const u8* end = p + count * PAGE_SIZE;
  while (p != end) {
    crc ^= *p++;
    crc = (crc >> 4) ^ crc32_nibbles[crc & 15];
    crc = (crc >> 4) ^ crc32_nibbles[crc & 15];
  }
  return crc;
}

static u32 ring_used(void) {
  return (g.ring_in - g.ring_out) & 15;
}

static void ring_put(u32 byte) {
  g.ring[g.ring_in] = (u8)byte;
  g.ring_in = (g.ring_in + 1) & 15;
}

/* 'Y' or 'X' and a sequence number in its two bytes that no reply letter can be mistaken for. */
static void ring_reply(u32 letter, u32 seq) {
  ring_put(letter);
  ring_put('0' + (seq >> 5));
  ring_put(0x60 + (seq & 31));
}

static void wait_flash(void) {
  while (!(FLASH_STATUS & FLASH_READY)) {
  }
}

/* When the page programming is over: its 'Y', then the next taken frame into the flash. */
static void serve_flash(void) {
  if (g.busy) {
    if (!(FLASH_STATUS & FLASH_READY)) return;
    ring_reply('Y', g.busy_seq);
    g.busy = 0;
  }
  if (!g.queued) return;
  const struct slot* s = &g.slots[g.head];
  volatile u32* page = (volatile u32*)(FLASH_BASE + s->page * PAGE_SIZE);
  for (u32 i = 0; i < PAGE_SIZE / 4; ++i) page[i] = s->data[i];
  FLASH_COMMAND = KEY | s->page << 8 | WRITE_PAGE;
  g.busy = 1;
  g.busy_seq = s->seq;
  g.head ^= 1;
  --g.queued;
}

/* Sends the reply bytes and lets every taken write reach the flash. */
static void drain(void) {
  while (g.busy || g.queued || ring_used()) {
    if (ring_used() && (DBGU_STATUS & TX_READY)) {
      DBGU_TRANSMIT = g.ring[g.ring_out];
      g.ring_out = (g.ring_out + 1) & 15;
    }
    serve_flash();
  }
}

static void put(u32 byte) {
  while (!(DBGU_STATUS & TX_READY)) {
  }
  DBGU_TRANSMIT = byte;
}

/* put, run through the CRC-16 of the answer. */
static void put_crc(u32 byte) {
  put(byte);
  g.crc16 = crc16_add(g.crc16, byte & 0xFF);
}

static void put_word_crc(u32 word) {
  for (int i = 0; i < 4; ++i) put_crc((word >> (8 * i)) & 0xFF);
}

static void put_crc16(void) {
  put((g.crc16 >> 8) & 0xFF);
  put(g.crc16 & 0xFF);
}

__attribute__((noreturn)) static void reset(void) {
  RESET_CONTROL = RESET;
  for (;;) {
  }
}

/* The last byte waits in the holding register until the ones before it have left. */
__attribute__((noreturn)) static void put_last_and_reset(u32 byte) {
  put(byte);
  while (!(DBGU_STATUS & TX_READY)) {
  }
  reset();
}

static u32 half(u32 offset) {
  return g.head_bytes[offset] | (u32)g.head_bytes[offset + 1] << 8;
}

/* Answers keep the order of the frames: a refusal waits for the 'Y's of the pages before. */
static void refuse(void) {
  drain();
  ring_reply('X', g.writing ? g.expected : 0);
}

/* A frame whose CRC matched. */
static void dispatch(void) {
  const u32 c = g.command;
  const u32 first = half(0);
  const u32 count = half(2);
  if (c == 'W' || c == 'F') {
    const u32 seq = first;
    const u32 page = count;
    if (!g.writing || page >= PAGES) {
      refuse();
      return;
    }
    if (seq < g.expected) {
      /* Its 'Y' was lost: answered again, after the 'Y's still to come. */
      drain();
      ring_reply('Y', seq);
      return;
    }
    if (seq != g.expected || seq >= g.frames) return; /* sent ahead of a refusal */
    struct slot* s = &g.slots[(g.head + g.queued) & 1];
    if (c == 'F') {
      const u32 word = g.head_bytes[4] * 0x01010101u;
      for (u32 i = 0; i < PAGE_SIZE / 4; ++i) s->data[i] = word;
    }
    s->seq = seq;
    s->page = page;
    ++g.queued;
    ++g.expected;
    g.check_full = 0;
    return;
  }
  if (c == 'S' || c == 'R' || c == 'C') {
    if (count == 0 || first >= PAGES || first + count > PAGES) {
      refuse();
      return;
    }
    drain();
    g.crc16 = 0;
    if (c == 'S') {
      put('S');
      for (u32 p = first; p < first + count; ++p) put_word_crc(~crc32_pages(~0u, p, 1));
      put_crc16();
    } else if (c == 'R') {
      for (u32 p = first; p < first + count; ++p) {
        const u8* bytes = (const u8*)(FLASH_BASE + p * PAGE_SIZE);
        put('P');
        g.crc16 = 0;
        put_crc(p & 0xFF);
        put_crc(p >> 8);
        for (u32 i = 0; i < PAGE_SIZE; ++i) put_crc(bytes[i]);
        put_crc16();
      }
    } else {
      g.checked = ~crc32_pages(~0u, first, count);
      g.check_full = first == 0 && count == PAGES;
      put('K');
      put_word_crc(g.checked);
      put_crc16();
    }
    return;
  }
  if (c == 'B') {
    if (first > PAGES) {
      refuse();
      return;
    }
    drain();
    /* A calculator left at any moment from here on starts in its boot monitor until a right
       go-ahead sets the bit again. */
    if (!g.bit_cleared) {
      FLASH_COMMAND = CLEAR_BIT_ONE;
      wait_flash();
      g.bit_cleared = 1;
    }
    g.writing = 1;
    g.frames = first;
    g.expected = 0;
    g.check_full = 0;
    put('B');
    return;
  }
  drain();
  if (c == 'G') {
    const u32 crc = first | count << 16;
    if (!g.check_full || crc != g.checked) reset();
    FLASH_COMMAND = SET_BIT_ONE;
    wait_flash();
    wait_flash();
    put('D');
    for (int i = 0; i < 4; ++i) put((crc >> (8 * i)) & 0xFF);
    put_last_and_reset('D');
  }
  put_last_and_reset('E');
}

static u32 body_length(u32 command) {
  switch (command) {
    case 'W':
      return 4 + PAGE_SIZE;
    case 'F':
      return 6;
    case 'S':
    case 'R':
    case 'B':
    case 'C':
    case 'G':
    case 'E':
      return 4;
    default:
      return 0;
  }
}

/* One byte off the line into the frame being received. */
static void take(u32 byte) {
  switch (g.state) {
    case SEEK_A5:
      if (byte == 0xA5) g.state = SEEK_5A;
      return;
    case SEEK_5A:
      if (byte != 0xA5) g.state = byte == 0x5A ? COMMAND : SEEK_A5;
      return;
    case COMMAND:
      g.command = byte;
      g.length = body_length(byte);
      g.index = 0;
      g.crc16 = crc16_add(0, byte);
      g.state = BODY;
      if (!g.length) {
        refuse();
        g.state = SEEK_A5;
      }
      return;
    case BODY:
      g.crc16 = crc16_add(g.crc16, byte);
      if (g.command == 'W' && g.index >= 4) {
        u8* data = (u8*)g.slots[(g.head + g.queued) & 1].data;
        data[g.index - 4] = (u8)byte;
      } else if (g.index < sizeof g.head_bytes) {
        g.head_bytes[g.index] = (u8)byte;
      }
      if (++g.index == g.length) g.state = CRC_HIGH;
      return;
    case CRC_HIGH:
      g.crc16 = crc16_add(g.crc16, byte);
      g.state = CRC_LOW;
      return;
    default:
      /* The CRC run through its own two bytes leaves 0 for a right frame. Whatever follows,
         the tail included, is discarded up to the next sync. */
      g.state = SEEK_A5;
      if (crc16_add(g.crc16, byte) & 0xFFFF)
        refuse();
      else
        dispatch();
      return;
  }
}

int main(void) {
  g.head = 0;
  g.queued = 0;
  g.busy = 0;
  g.ring_in = 0;
  g.ring_out = 0;
  g.state = SEEK_A5;
  g.writing = 0;
  g.bit_cleared = 0;
  g.expected = 0;
  g.check_full = 0;
  put('A');
  put('1');
  for (;;) {
    const u32 status = DBGU_STATUS;
    if ((status & TX_READY) && ring_used()) {
      DBGU_TRANSMIT = g.ring[g.ring_out];
      g.ring_out = (g.ring_out + 1) & 15;
    }
    /* A byte is taken only while a buffer is free for it and its reply has room. */
    if ((status & RX_READY) && g.queued < 2 && ring_used() < 8)
      take(DBGU_RECEIVE & 0xFF);
    else
      serve_flash();
  }
}
