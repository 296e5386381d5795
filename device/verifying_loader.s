@ SPDX-License-Identifier: GPL-2.0-or-later
@ Verifying page loader: the opt-in second loader. Uploaded and started like the first one
@ (page_loader.s), but every page travels in a frame that cannot lose step, every page is
@ answered, and the boot bit is set only after the host has seen a CRC-32 of what the flash
@ holds and agreed with it.
@
@ The exchange, as the host sees it:
@   start    loader clears non-volatile bit 1, then sends 'V'
@   frame    A5 5A | k lo, k hi, last lo, last hi | 256 data bytes | CRC-16 hi, lo | 00 00 00 00
@            (CRC-16/XMODEM over the page number, the last page's number and the data; the
@            four zeros complete a frame that lost up to four bytes)
@   reply    'Y' page k programmed (or a right repeat of the page before: nothing rewritten)
@            'X' e_hi e_lo refused; e = the page expected, e_hi = '0' + e / 32,
@            e_lo = 0x60 + e % 32 (never a 'Y' or an 'X', so a reply reads one way only)
@   end      after the 'Y' to page `last`: 'K' and the CRC-32 of pages 0 to last as read back
@            from the flash, in 8 upper-case hex digits. 'G' and the same 8 digits back set bit
@            1 (for a full image), then 'D', the 8 digits again and 'D', and a reset; anything
@            else resets at once with the bit clear, and the calculator comes back in its boot
@            monitor.
@ After every reply the loader discards input until the sync A5 5A: the rest of a refused frame,
@ a tail, a flush or noise can never become part of a later page.
@
@ Position independent and free of literal pools like the first loader: every constant is
@ built from immediate operands. No stack and no RAM beyond the code: the subroutines are
@ leaves called with bl, returning through lr.
@
@ Registers:
@   r0  flash address: page buffer fill, then the CRC-32 read pointer
@   r1  page expected next           r7  flash command register (status at +4)
@   r2  words left; then CRC end     r8  received or sent byte
@   r3  CRC-16, then CRC-32          r9  scratch
@   r4  word under assembly          r10 scratch: bit counter
@   r5  page number of the frame     r11 CRC polynomial (0x11021, then 0xEDB88320)
@   r6  debug unit status (receive at +4, transmit at +8)
@   r12 number of the frame's last page

        .arch   armv4t
        .arm
        .syntax unified
        .text

        @ Entry word, as in the first loader: harmless in ARM state with N clear.
        .word   0x47784770

        mvn     r6, #0xDE0              @ 0xFFFFF21F ...
        sub     r6, r6, #0xB            @ ... less 0xB: debug unit status at 0xFFFFF214
        mvn     r7, #0x9B               @ flash command register at 0xFFFFFF64
        mov     r1, #0                  @ page 0 comes first

        @ Clear non-volatile bit 1 before anything is written: a calculator left without the
        @ go-ahead, by a reset or a power cut, then starts in its boot monitor, never in a
        @ half-written system.
        mov     r9, #0x5A000000         @ key
        orr     r9, r9, #0x100          @ bit number 1
        orr     r9, r9, #0xD            @ clear non-volatile bit
        str     r9, [r7]
        bl      wait_flash
        mov     r8, #0x56               @ 'V': the loader runs
        bl      send_byte

        @ Discard everything up to the sync A5 5A.
seek:
        bl      receive_byte
seek_first:
        cmp     r8, #0xA5
        bne     seek
        bl      receive_byte
        cmp     r8, #0x5A
        bne     seek_first              @ another A5 may start the sync

        @ The header: page number and last page's number, least significant byte first.
        mov     r3, #0
        mov     r11, #0x11000
        orr     r11, r11, #0x21         @ 0x1021 with bit 16, which the XOR then clears
        bl      receive_crc
        mov     r5, r8
        bl      receive_crc
        orr     r5, r5, r8, lsl #8
        bl      receive_crc
        mov     r12, r8
        bl      receive_crc
        orr     r12, r12, r8, lsl #8

        @ The data go into the flash's page buffer at the offsets of the page expected; a
        @ refused frame leaves nothing there that the next frame does not overwrite.
        mov     r0, #0x00100000
        add     r0, r0, r1, lsl #8
        mov     r2, #64
next_word:
        bl      receive_crc
        mov     r4, r8
        bl      receive_crc
        orr     r4, r4, r8, lsl #8
        bl      receive_crc
        orr     r4, r4, r8, lsl #16
        bl      receive_crc
        orr     r4, r4, r8, lsl #24
        str     r4, [r0], #4
        subs    r2, r2, #1
        bne     next_word

        @ Run the CRC through its own two bytes: a right frame leaves 0.
        bl      receive_crc
        bl      receive_crc
        cmp     r3, #0
        bne     refuse
        cmp     r12, #0x200             @ more pages than the flash has
        bhs     refuse
        cmp     r5, r12                 @ a page beyond the last
        bhi     refuse
        cmp     r5, r1
        beq     program
        add     r9, r5, #1              @ a repeat of the page before: its 'Y' was lost
        cmp     r9, r1
        beq     accept

refuse:
        mov     r8, #0x58               @ 'X', then the page expected
        bl      send_byte
        mov     r8, r1, lsr #5
        add     r8, r8, #0x30
        bl      send_byte
        and     r8, r1, #0x1F
        add     r8, r8, #0x60
        bl      send_byte
        b       seek

        @ Program page r1: key, page number from bit 8, command 1 (write page).
program:
        mov     r9, #0x5A000000
        orr     r9, r9, #1
        orr     r9, r9, r1, lsl #8
        str     r9, [r7]
        bl      wait_flash
        mov     r8, #0x59               @ 'Y' once the page is programmed
        bl      send_byte
        cmp     r1, r12
        beq     check_flash
        add     r1, r1, #1
        b       seek

accept:
        mov     r8, #0x59
        bl      send_byte
        b       seek

        @ CRC-32 (reflected, polynomial 0xEDB88320) of pages 0 to last, read back from the
        @ flash rather than taken from the frames.
check_flash:
        mov     r11, #0xED000000
        orr     r11, r11, #0x00B80000
        orr     r11, r11, #0x00008300
        orr     r11, r11, #0x00000020
        mvn     r3, #0
        mov     r0, #0x00100000
        add     r2, r0, r12, lsl #8
        add     r2, r2, #0x100          @ just past the last page
crc_byte:
        ldrb    r8, [r0], #1
        eor     r3, r3, r8
        mov     r10, #8
crc_bit:
        movs    r3, r3, lsr #1
        eorcs   r3, r3, r11
        subs    r10, r10, #1
        bne     crc_bit
        cmp     r0, r2
        bne     crc_byte
        mvn     r3, r3

        @ Report it: 'K' and eight hex digits, most significant first.
        mov     r8, #0x4B
        bl      send_byte
        mov     r2, #28
report_digit:
        mov     r8, r3, lsr r2
        and     r8, r8, #0xF
        cmp     r8, #10
        addhs   r8, r8, #7              @ 'A' to 'F'
        add     r8, r8, #0x30
        bl      send_byte
        subs    r2, r2, #4
        bpl     report_digit

        @ The go-ahead: 'G' and the same digits. The zeros of the last frame's tail may come
        @ first; any other byte, or a digit that differs, resets with the bit clear.
await_go:
        bl      receive_byte
        cmp     r8, #0
        beq     await_go
        cmp     r8, #0x47               @ 'G'
        bne     reset
        mov     r2, #28
check_digit:
        bl      receive_byte
        mov     r9, r3, lsr r2
        and     r9, r9, #0xF
        cmp     r9, #10
        addhs   r9, r9, #7
        add     r9, r9, #0x30
        cmp     r8, r9
        bne     reset
        subs    r2, r2, #4
        bpl     check_digit

        @ Verified. A full image makes the chip start it: set non-volatile bit 1 and wait for
        @ it twice, as the first loader does.
        add     r9, r12, #1
        cmp     r9, #0x200
        bne     done
        mov     r9, #0x5A000000
        orr     r9, r9, #0x100
        orr     r9, r9, #0xB            @ set non-volatile bit
        str     r9, [r7]
        bl      wait_flash
        bl      wait_flash

        @ 'D' and the digits once more: no stray byte on the line can stand for that. A last
        @ 'D' waits in the holding register until the digits have left the shifter, so the
        @ reset cannot cut them short.
done:
        mov     r8, #0x44
        bl      send_byte
        mov     r2, #28
done_digit:
        mov     r8, r3, lsr r2
        and     r8, r8, #0xF
        cmp     r8, #10
        addhs   r8, r8, #7
        add     r8, r8, #0x30
        bl      send_byte
        subs    r2, r2, #4
        bpl     done_digit
        mov     r8, #0x44
        bl      send_byte
        bl      send_byte_wait

reset:
        mov     r9, #0xA5000000         @ key
        orr     r9, r9, #0xD            @ processor, peripherals, external line
        mvn     r10, #0xFF              @ 0xFFFFFF00 ...
        str     r9, [r10, #-0x200]      @ ... less 0x200: reset control at 0xFFFFFD00
spin:
        b       spin

        @ Subroutines (leaves: they use r8 to r10 and return through lr).

        @ r8 = the next byte off the line.
receive_byte:
        ldr     r8, [r6]
        tst     r8, #1                  @ receiver ready?
        beq     receive_byte
        ldr     r8, [r6, #4]
        bx      lr

        @ receive_byte, run through the CRC-16 in r3 (polynomial in r11).
receive_crc:
        ldr     r8, [r6]
        tst     r8, #1
        beq     receive_crc
        ldr     r8, [r6, #4]
        eor     r3, r3, r8, lsl #8
        mov     r10, #8
crc16_bit:
        mov     r3, r3, lsl #1
        tst     r3, #0x10000
        eorne   r3, r3, r11
        subs    r10, r10, #1
        bne     crc16_bit
        bx      lr

        @ Sends r8 once the transmitter is free.
send_byte:
        ldr     r9, [r6]
        tst     r9, #2                  @ transmitter ready?
        beq     send_byte
        str     r8, [r6, #8]
        bx      lr

        @ Waits until the transmitter has taken the last byte.
send_byte_wait:
        ldr     r9, [r6]
        tst     r9, #2
        beq     send_byte_wait
        bx      lr

        @ Waits for the flash controller's ready bit.
wait_flash:
        ldr     r9, [r7, #4]
        tst     r9, #1
        beq     wait_flash
        bx      lr
