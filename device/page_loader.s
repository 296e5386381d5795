@ SPDX-License-Identifier: GPL-2.0-or-later
@ Page loader: runs from RAM at 0x00200B40 once the boot monitor jumps there, receives the
@ image over the debug serial unit in 256-byte pages, each followed by its XOR checksum byte,
@ and writes them into flash. After the 512th page it sets non-volatile bit 1 and resets.
@
@ Everything is position independent and free of literal pools: the table is uploaded to a
@ fixed address, but nothing here may depend on it, and every constant is built from
@ immediate operands. No stack, no interrupts: all waiting is done by polling status bits.
@
@ Registers:
@   r0  flash write pointer          r5  reply byte ('C', then 'Y' or 'X')
@   r1  pages still to program       r6  debug unit base (status; +4 receive, +8 transmit)
@   r2  words left in this page      r7  flash base (command; +4 status)
@   r3  running XOR checksum         r8  scratch: status and received byte
@   r4  word under assembly          r9, r10  scratch: command words and addresses

        .arch   armv4t
        .arm
        .syntax unified
        .text

        @ Entry word. In ARM state it is an undefined instruction conditioned on N set, so it
        @ falls through when entered with N clear; in Thumb state it is "bx lr", returning at
        @ once, followed by "bx pc".
        .word   0x47784770

        @ Set-up.
        mov     r0, #0x00100000         @ start of flash, page 0
        mov     r1, #0x200              @ 512 pages make a full 128 KiB image
        mvn     r6, #0xDE0              @ 0xFFFFF21F ...
        sub     r6, r6, #0xB            @ ... less 0xB: debug unit status at 0xFFFFF214
        mvn     r7, #0x9B               @ flash command register at 0xFFFFFF64
        mov     r5, #0x43               @ 'C' asks the host for the first page

        @ Send the reply byte once the transmitter is free.
send_reply:
        ldr     r8, [r6]                @ debug unit status
        tst     r8, #2                  @ transmitter ready?
        beq     send_reply
        str     r5, [r6, #8]            @ transmit holding register

        @ Start a page.
        mov     r3, #0                  @ checksum of the bytes received so far
        mov     r2, #64                 @ 64 words of 4 bytes

        @ Receive one word, least significant byte first. Unrolled so that nothing but the
        @ poll, the read, the XOR and the shift-and-add runs between two bytes.
next_word:
wait_byte0:
        ldr     r8, [r6]                @ debug unit status
        tst     r8, #1                  @ receiver ready?
        beq     wait_byte0
        ldr     r4, [r6, #4]            @ byte 0 becomes bits 0 to 7 of the word
        eor     r3, r3, r4
wait_byte1:
        ldr     r8, [r6]
        tst     r8, #1
        beq     wait_byte1
        ldr     r8, [r6, #4]
        eor     r3, r3, r8
        add     r4, r4, r8, lsl #8      @ byte 1: bits 8 to 15
wait_byte2:
        ldr     r8, [r6]
        tst     r8, #1
        beq     wait_byte2
        ldr     r8, [r6, #4]
        eor     r3, r3, r8
        add     r4, r4, r8, lsl #16     @ byte 2: bits 16 to 23
wait_byte3:
        ldr     r8, [r6]
        tst     r8, #1
        beq     wait_byte3
        ldr     r8, [r6, #4]
        eor     r3, r3, r8
        add     r4, r4, r8, lsl #24     @ byte 3: bits 24 to 31

        @ Store the word into the flash page buffer and move on.
        str     r4, [r0], #4
        subs    r2, r2, #1
        bne     next_word

        @ Receive the checksum byte.
wait_checksum:
        ldr     r8, [r6]
        tst     r8, #1
        beq     wait_checksum
        ldr     r8, [r6, #4]

        @ A wrong checksum sends 'X' and takes the same page again into the same addresses;
        @ nothing is programmed for the rejected copy.
        and     r9, r3, #0xFF           @ the checksum is a byte
        cmp     r8, r9
        subne   r0, r0, #0x100          @ back to the start of the page
        movne   r5, #0x58               @ 'X'
        bne     send_reply

        @ Program the page. The pointer is just past the page: its offset in flash, less one
        @ page, is the page number shifted left by 8; 1 is the write-page command.
        mov     r9, #0x000FF000
        orr     r9, r9, #0x00000F00     @ mask 0x000FFF00 drops the flash base and low byte
        and     r9, r0, r9
        sub     r9, r9, #0x100
        add     r9, r9, #1
        orr     r9, r9, #0x5A000000     @ key
        str     r9, [r7]
wait_page:
        ldr     r8, [r7, #4]            @ flash status
        tst     r8, #1                  @ ready?
        beq     wait_page

        @ 'Y' reports the page as programmed; it goes out ahead of the next page. After the
        @ last page nothing is sent.
        mov     r5, #0x59
        subs    r1, r1, #1
        bne     send_reply

        @ Finish: set non-volatile bit 1, wait for it twice, then reset processor, peripherals
        @ and the external line.
        mov     r9, #0x5A000000         @ key
        orr     r9, r9, #0x100          @ bit number 1
        orr     r9, r9, #0xB            @ set non-volatile bit
        str     r9, [r7]
wait_bit_first:
        ldr     r8, [r7, #4]
        tst     r8, #1
        beq     wait_bit_first
wait_bit_second:
        ldr     r8, [r7, #4]
        tst     r8, #1
        beq     wait_bit_second
        mov     r9, #0xA5000000         @ key
        orr     r9, r9, #0xD            @ processor, peripherals, external line
        mvn     r10, #0xFF              @ 0xFFFFFF00 ...
        str     r9, [r10, #-0x200]      @ ... less 0x200: reset control at 0xFFFFFD00
spin:
        b       spin                    @ until the reset takes hold
