# The boot program that starts a loader file from the root of a FAT volume: one sector for FAT12
# and FAT16, one for FAT32. Each sector is linked into the program as data; boot_code.cpp puts the
# OEM name and the loader's name into it, and the volume's parameter block comes from the volume.
#
#   0-2     jump to byte 6 of the address packet
#   3-61    OEM name and parameter block (FAT32: 3-89)
#   62      address packet of the reads (FAT32: 90), whose last ten bytes are the first code
#   ...     code and the message
#   477     the loader's name, 11 bytes in directory form
#   488     the end of the message's code, which runs on into
#   506     INT 19h, which a master boot record may turn into a jump back to itself
#   508     two free bytes
#   510     0xAA55
#
# The program reads the first sector of the loader into 0000:7E00 and checks the marker word at
# offset 9 (FAT12/16) or 104 (FAT32) of it; it then jumps to the marker with DL the boot drive, BP
# 0x7C00 and the parameter block there. A loader that gives up jumps to 0000:7DFA. When there is no
# loader, the program tells so, waits for a key and gives up the same way.
#
# It counts sectors with the hidden sectors of the parameter block, reads by cylinder, head and
# sector where that reaches, and beyond cylinder 1023 through the BIOS's extended read.

        .intel_syntax noprefix
        .code16

        .set LOADED, 0x7C00
        .set BUFFER, 0x7E00                     # directory sectors and the loader
        .set FAT_SEGMENT, 0x1FE0                # FAT32 sectors go to FAT_SEGMENT:BUFFER
        .set NAME, 477
        .set TAIL, 488
        .set GIVE_UP, 506
        .set ENTRY, 32                          # bytes of a directory entry
        .set SKIPPED, 0x18                      # directories and labels
        .set TRIES, 5

        .set MARKER_FAT16, 0xDB87               # xchg bx, bx, at offset 9 of the loader
        .set MARKER_FAT32, 0xC987               # xchg cx, cx, at offset 104 of the loader

        # The parameter block, from BP.
        .set SECTORS_PER_CLUSTER, 13
        .set RESERVED, 14
        .set FAT_COUNT, 16
        .set ROOT_ENTRIES, 17
        .set FAT16_SECTORS, 22
        .set SECTORS_PER_TRACK, 24
        .set HEADS, 26
        .set HIDDEN, 28
        .set FAT32_SECTORS, 36
        .set ROOT_CLUSTER, 44

        # FAT32 keeps these over the OEM name, which has served; FAT12/16 copies the diskette
        # parameters there.
        .set DATA_START, 3
        .set FAT_SECTOR, 7                      # the FAT sector in the buffer
        .set OLD_VECTOR, -4                     # of the diskette parameters, the stack's first

        .set DISKETTE_VECTOR, 0x1E * 4
        .set DISKETTE_TABLE_SIZE, 11

# The start of both programs, from byte 6 of the packet at `packet`, whose last ten bytes the
# reads overwrite later. The four zeros of the MOV are the high half of the sector number.
.macro start drive, packet
        .org \packet + 6
        cld
        mov bp, LOADED
        mov eax, 0                              # an interrupt waits until SP is set too
        mov ss, ax
        mov sp, bp
        mov ds, ax
        mov es, ax
        mov [bp + \drive], dl
        mov ah, 0x08                            # the geometry that the BIOS uses
        int 0x13
        push ds
        pop es
        jc 1f
        and cx, 0x3F
        mov [bp + SECTORS_PER_TRACK], cx
        movzx dx, dh
        inc dx
        mov [bp + HEADS], dx
1:
.endm

# Reads sector EAX of the volume into ES:BUFFER, resetting the drive before each try. Gives up
# after TRIES failures. Keeps every register.
.macro read_sector drive, packet, fail
        pushad
        add eax, [bp + HIDDEN]
        mov [bp + \packet + 8], eax
        mov [bp + \packet + 6], es
        xor edx, edx
        movzx ecx, word ptr [bp + SECTORS_PER_TRACK]
        div ecx
        inc dx
        mov cx, dx
        xor dx, dx
        movzx ebx, word ptr [bp + HEADS]
        div ebx
        xor si, si                              # SI: the packet, beyond cylinder 1023
        cmp eax, 1023
        jbe 1f
        lea si, [bp + \packet]
1:      mov dh, dl
        mov dl, [bp + \drive]
        mov ch, al
        shl ah, 6
        or cl, ah
        mov di, TRIES
2:      xor ax, ax
        int 0x13
        mov bx, BUFFER
        mov ax, 0x0201
        test si, si
        jz 3f
        mov ah, 0x41
        mov bx, 0x55AA
        int 0x13
        jc 4f
        cmp bx, 0xAA55
        stc
        jne 4f
        shr cx, 1                               # CF: extended reads are offered
        cmc
        jc 4f
        mov byte ptr [si + 2], 1                # a failed call may have cleared the count
        mov ah, 0x42
3:      int 0x13
4:      jnc 5f
        dec di
        jnz 2b
        jmp \fail
5:      popad
.endm

# Looks through the 16 entries at BUFFER. Found: jumps to `found` with DI at the entry.
.macro find_loader found, count
        mov di, BUFFER
1:      mov si, LOADED + NAME
        mov \count, 11
        push di
        repe cmpsb
        pop di
        jne 2f
        test byte ptr [di + 11], SKIPPED
        jz \found
2:      add di, ENTRY
        jns 1b                                  # the buffer ends at 0x8000
.endm

# Shows the message at SI, waits for a key and runs on into GIVE_UP.
.macro tail
        .org TAIL, 0x90
1:      lodsb
        test al, al
        jz 2f
        mov ah, 0x0E
        xor bx, bx
        int 0x10
        jmp 1b
2:      cbw
        int 0x16
        .org GIVE_UP, 0x90
        int 0x19
        .org 510, 0
        .word 0xAA55
.endm

        .section .rodata.fat16_loader_boot, "a"
        .globl  fat16_loader_boot_sector
fat16_loader_boot_sector:
        .byte 0xEB, 0x42, 0x90
        .org 62
        .byte 16, 0
        .word 1, BUFFER
        start 36, 62
        # The diskette parameters, with this volume's sectors per track and a shorter head settle.
        lds si, [DISKETTE_VECTOR]
        push ds
        push si
        mov di, bp
        mov cx, DISKETTE_TABLE_SIZE
        rep movsb
        push es
        pop ds
        mov al, [bp + SECTORS_PER_TRACK]
        mov [bp + 4], al
        mov byte ptr [bp + 9], 15
        mov [DISKETTE_VECTOR], bp
        mov [DISKETTE_VECTOR + 2], ds

        # The root directory lies behind the FATs.
        movzx eax, word ptr [bp + FAT16_SECTORS]
        movzx ecx, byte ptr [bp + FAT_COUNT]
        mul ecx
        movzx ecx, word ptr [bp + RESERVED]
        add eax, ecx
        mov dx, [bp + ROOT_ENTRIES]
        shr dx, 4
        jz fat16_fail
fat16_next_root_sector:
        call fat16_read
        find_loader fat16_found, cx
        inc eax
        dec dx
        jnz fat16_next_root_sector
fat16_fail:
        mov eax, [bp + OLD_VECTOR]
        mov [DISKETTE_VECTOR], eax
        mov si, LOADED + fat16_message - fat16_loader_boot_sector
        jmp fat16_tail

fat16_found:
        movzx edx, dx                           # the data start is EAX plus the sectors left
        add eax, edx
        xchg eax, ecx
        movzx eax, word ptr [di + 26]
        sub eax, 2
        movzx edx, byte ptr [bp + SECTORS_PER_CLUSTER]
        mul edx
        add eax, ecx
        call fat16_read
        cmp word ptr [BUFFER + 9], MARKER_FAT16
        jne fat16_fail
        mov dl, [bp + 36]
        ljmp 0, BUFFER + 9

fat16_read:
        read_sector 36, 62, fat16_fail
        ret

fat16_message:
        .asciz "\rNon-system disk, press any key...\007"
        .org NAME, 0
        .ascii "KESTRAL SYS"
fat16_tail:
        tail

        .section .rodata.fat32_loader_boot, "a"
        .globl  fat32_loader_boot_sector
fat32_loader_boot_sector:
        .byte 0xEB, 0x5E, 0x90
        .org 90
        .byte 16, 0
        .word 1, BUFFER
        start 64, 90

        # The data start, and a FAT sector that none is.
        movzx eax, byte ptr [bp + FAT_COUNT]
        mul dword ptr [bp + FAT32_SECTORS]
        movzx ecx, word ptr [bp + RESERVED]
        add eax, ecx
        mov [bp + DATA_START], eax
        or dword ptr [bp + FAT_SECTOR], -1
        mov eax, [bp + ROOT_CLUSTER]
fat32_next_cluster:
        mov ebx, eax
        call fat32_cluster_sector
        mov dx, cx
fat32_next_root_sector:
        call fat32_read
        find_loader fat32_found, cl
        inc eax
        dec dx
        jnz fat32_next_root_sector

        # The next cluster of the root, from the FAT sector that holds the entry of EBX.
        mov eax, ebx
        shr eax, 7
        push FAT_SEGMENT
        pop es
        cmp eax, [bp + FAT_SECTOR]
        je 1f
        mov [bp + FAT_SECTOR], eax
        movzx ecx, word ptr [bp + RESERVED]
        add eax, ecx
        call fat32_read
1:      imul bx, bx, 4
        and bh, 1
        mov eax, es:[bx + BUFFER]
        push ds
        pop es
        and eax, 0x0FFFFFFF
        cmp eax, 0x0FFFFFEF
        jbe fat32_next_cluster
fat32_fail:
        mov si, LOADED + fat32_message - fat32_loader_boot_sector
        jmp fat32_tail

fat32_found:
        push word ptr [di + 20]
        push word ptr [di + 26]
        pop eax
        call fat32_cluster_sector
        call fat32_read
        cmp word ptr [BUFFER + 104], MARKER_FAT32
        jne fat32_fail
        mov dl, [bp + 64]
        ljmp 0, BUFFER + 104

# EAX: a cluster, then its first sector. ECX: the sectors per cluster.
fat32_cluster_sector:
        sub eax, 2
        movzx ecx, byte ptr [bp + SECTORS_PER_CLUSTER]
        mul ecx
        add eax, [bp + DATA_START]
        ret

fat32_read:
        read_sector 64, 90, fat32_fail
        ret

fat32_message:
        .asciz "\rNon-system disk, press any key...\007"
        .org NAME, 0
        .ascii "KESTRAL SYS"
fat32_tail:
        tail

        .section .note.GNU-stack, "", @progbits
