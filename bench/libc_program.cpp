// The floor of a dynamically linked program: one that does nothing, linked
// to the C library alone, so that the dynamic loader maps and binds libc
// and nothing else before main.
int main() {
  return 0;
}
