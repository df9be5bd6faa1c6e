# The boot program of a volume without an operating system: shows a message, waits for a key and
# lets the firmware try the next device. It runs at any offset of the boot sector and is linked
# into the program as data; see boot_stub.h.

        .section .rodata
        .globl  boot_stub_code, boot_stub_size, boot_stub_message_field

        .code16
boot_stub_code:
        xor     %ax, %ax
        mov     %ax, %ds
        mov     %ax, %ss
        mov     $0x7C00, %sp
        sti
        cld
        mov     $0, %si                 # the installer puts the message's address here
.Lmessage_field = . - 2
.Lnext_character:
        lodsb
        test    %al, %al
        jz      .Lwait
        mov     $0x0E, %ah              # teletype output
        mov     $0x0007, %bx            # page 0, light grey
        int     $0x10
        jmp     .Lnext_character
.Lwait:
        xor     %ah, %ah                # read a key
        int     $0x16
        int     $0x19                   # start again
.Lend:

        .balign 4
boot_stub_size:
        .long   .Lend - boot_stub_code
boot_stub_message_field:
        .long   .Lmessage_field - boot_stub_code

        .section .note.GNU-stack, "", @progbits
