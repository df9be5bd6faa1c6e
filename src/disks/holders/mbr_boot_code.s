# The boot program of a master boot record. It tries, in this order, the loader that the MBR
# extension names, every active partition and, after a key press, the floppy.
#
# mbr_boot_code.cpp holds the assembled bytes; a test keeps the two alike. To rebuild them:
#
#   as --32 -o mbr.o mbr_boot_code.s && ld -m elf_i386 -Ttext=0x600 --oformat=binary -o mbr mbr.o

        .intel_syntax noprefix
        .code16
        .globl _start

        .set HOME, 0x600                        # where this program moves to
        .set LOADED, 0x7C00                     # where boot sectors run
        .set GIVE_UP, LOADED + 506              # where a boot sector may hold INT 19h

        .set EXTENSION, HOME + 426
        .set EXTENSION_SIZE, 14
        .set SECTOR, EXTENSION                  # also the sector field of the address packet
        .set LOADER_DRIVE, 8 - EXTENSION_SIZE   # these two count from the extension's end
        .set LOADER_FLAGS, 9 - EXTENSION_SIZE
        .set ENTRIES, HOME + 446
        .set ENTRIES_END, HOME + 510

        .set PATCH_FAT16_DRIVE, 0x01            # the bits of LOADER_FLAGS
        .set PATCH_LBA_MARK, 0x04
        .set PATCH_FAT32_DRIVE, 0x40
        .set PATCH_VALUE, 0x80

        .set DIGIT, 12                          # the zero bytes inside `message`
        .set CAPITAL, 15

.macro flat_segments
        xor ax, ax
        mov ds, ax
        mov es, ax
        mov ss, ax
        mov sp, LOADED
        cld
.endm

_start:
        flat_segments
        mov si, sp
        mov di, HOME
        mov ch, 1                               # 256 words or more
        rep movsw
        ljmp 0, offset try_loader

try_loader:
        mov si, EXTENSION
        mov cl, EXTENSION_SIZE
        cmp [si + 12], cx
        jne try_entry
1:      lodsb
        add ah, al
        loop 1b
        jnz try_entry
        mov dl, [si + LOADER_DRIVE]
        test dl, dl
        jns try_entry
        call load
        jc failed

        mov bx, sp
        mov ax, [si + LOADER_FLAGS]             # AH is the value for the loaded sector
        test al, PATCH_LBA_MARK
        jz 1f
        mov byte ptr [bx + 2], 0x0E
1:      test al, PATCH_VALUE
        jz 1f
        mov [bx + 37], ah
1:      and al, PATCH_FAT16_DRIVE | PATCH_FAT32_DRIVE
        jz enter
        mov ecx, [si - EXTENSION_SIZE]
        mov [bx + 28], ecx
        jpe enter                               # both bits: no drive number
        shr ax, 1
        jc 1f
        mov bl, 64 - 36
1:      mov [bx + 36], dl

enter:
        mov di, GIVE_UP
        cmp word ptr [di], 0x19CD
        jne 1f
        .byte 0x66, 0xC7, 0x05                  # MOV DWORD [DI] with "JMP came_back"
        .byte 0xE9
        .word came_back - (GIVE_UP + 3)
        .byte 0
1:      jmp sp

came_back:
        flat_segments
try_entry:
        mov si, ENTRIES
        .set next_entry, . - 2
        mov al, '1'
        cmp si, ENTRIES_END
        jae try_floppy
        add word ptr [next_entry], 16
        lodsd                                   # AL is the status
        test al, al
        jns try_entry
        lodsd                                   # AL is the type
        test al, al
        jz try_entry
        cmp al, 0x05
        je try_entry
        cmp al, 0x0F
        je try_entry
        lodsd
        mov dl, 0x80
        call load_eax
        jnc enter
failed:
        call report
        jmp try_entry

try_floppy:
        call report
        cbw
        int 0x16
        xor eax, eax
        cwd
        call load_eax
        jnc enter
        jmp try_floppy

# Prints the message with the digit in AL. Returns with AL = 0.
report:
        mov si, offset message
        mov [si + DIGIT], al
        mov byte ptr [si + CAPITAL], 'P'
1:      lodsb
        test al, al
        jz return
        mov ah, 0x0E
        xor bx, bx
        int 0x10
        jmp 1b

# Loads boot sector EAX, or SECTOR, of drive DL. Failure: carry, and the error's digit in AL.
load_eax:
        mov [SECTOR], eax
load:
        and dword ptr [SECTOR + 4], 0
        mov cx, 5
1:      pusha
        xor ax, ax
        int 0x13
        call read
        popa
        jnc 2f
        loop 1b
        mov al, '2'
        ret
2:      mov al, '3'
        cmp word ptr [LOADED + 510], 0xAA55
        je return
refuse:
        stc
return:
        ret

# One attempt to read SECTOR of drive DL: by CHS where that reaches it, else by LBA.
read:
        push dx
        push es
        mov ah, 0x08
        int 0x13
        pop es
        pop bx
        jc read_lba
        movzx ax, dh
        inc ax
        mov si, cx
        and si, 0x3F                            # sectors a track
        mul si
        xchg ax, di                             # sectors a cylinder
        mov ax, [SECTOR]
        mov dx, [SECTOR + 2]
        cmp dx, di
        jae read_lba
        div di
        xchg cl, ch
        shr ch, 6                               # highest cylinder
        cmp ax, cx
        ja read_lba
        xchg al, ah
        shl al, 6
        xchg ax, cx
        xchg ax, dx
        cwd
        div si
        inc dx
        or cl, dl
        mov dh, al
        mov dl, bl
        mov bx, LOADED
        mov ax, 0x0201
        int 0x13
        ret
read_lba:
        mov dl, bl
        mov ah, 0x41
        mov bx, 0x55AA
        push dx
        int 0x13
        pop dx
        jc return
        cmp bx, 0xAA55
        jne refuse
        shr cx, 1
        jnc refuse
        mov si, offset packet
        mov byte ptr [si + 2], 1                # a failed call may have cleared the count
        mov ah, 0x42
        int 0x13
        ret

message:
        .asciz "\r\nMBR Error "
        .asciz "\r\n"
        .asciz "ress any key to boot from floppy..."

        .org 418
packet:
        .byte 16, 0
        .word 1, LOADED, 0
