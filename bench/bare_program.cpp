// The baseline of a process start: a program linked to nothing (no C
// library, no dynamic loader) that exits at once.
#if defined(__x86_64__)
extern "C" [[noreturn]] void _start() {
  __asm__ volatile("mov $60, %eax\n\txor %edi, %edi\n\tsyscall");
  __builtin_unreachable();
}
#elif defined(__aarch64__)
extern "C" [[noreturn]] void _start() {
  __asm__ volatile("mov x0, #0\n\tmov x8, #93\n\tsvc #0");
  __builtin_unreachable();
}
#else
#error "bare_program: no exit system call for this processor"
#endif
