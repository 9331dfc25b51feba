// The program's music, embedded by the assembler from the file that fx_add_program's MUSIC
// names: FX_music, its bytes, and FX_musicSize. The build's generated source for the program
// defines FX_MUSIC_FILE, the file's absolute path, and includes this; nothing else should.
#ifndef FX_MUSIC_FILE
#error "the build defines FX_MUSIC_FILE"
#endif

// C names as the platform's assembler spells them (a leading '_' on 32-bit Windows).
#define FX_MUSIC_STRING(x) #x
#define FX_MUSIC_PREFIX(p) FX_MUSIC_STRING(p)
#define FX_MUSIC_SYMBOL(name) FX_MUSIC_PREFIX(__USER_LABEL_PREFIX__) #name

#if defined(_WIN32)
#define FX_MUSIC_SECTION ".section .rdata,\"dr\"\n"
#define FX_MUSIC_OBJECT(name) ".globl " FX_MUSIC_SYMBOL(name) "\n"
#define FX_MUSIC_SIZE(name, size)
#else
#if defined(__wasm__)
#define FX_MUSIC_SECTION ".section .rodata.fx_music,\"\",@\n"
#else
#define FX_MUSIC_SECTION ".section .rodata.fx_music,\"a\",@progbits\n"
#endif
#define FX_MUSIC_OBJECT(name) ".globl " FX_MUSIC_SYMBOL(name) "\n.type " FX_MUSIC_SYMBOL(name) ",@object\n"
#define FX_MUSIC_SIZE(name, size) ".size " FX_MUSIC_SYMBOL(name) ", " size "\n"
#endif

__asm__(FX_MUSIC_SECTION
        FX_MUSIC_OBJECT(FX_music)
        ".balign 16\n"
        FX_MUSIC_SYMBOL(FX_music) ":\n"
        ".incbin \"" FX_MUSIC_FILE "\"\n"
        "1:\n"
        FX_MUSIC_SIZE(FX_music, "1b - " FX_MUSIC_SYMBOL(FX_music))
        FX_MUSIC_OBJECT(FX_musicSize)
        ".balign 4\n"
        FX_MUSIC_SYMBOL(FX_musicSize) ":\n"
        ".int 1b - " FX_MUSIC_SYMBOL(FX_music) "\n"
        FX_MUSIC_SIZE(FX_musicSize, "4")
        // Back to code: what the compiler emits after this (a sanitizer's constructor) goes
        // where it thinks it is.
        ".text\n");
