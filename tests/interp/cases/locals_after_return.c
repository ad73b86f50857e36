// A pointer to a local outlives the local: it then reads 0 and cannot be written.
int* keep;
f() {
  int x;
  x = 5;
  keep = &x;
  print(*keep);
}
main() {
  f();
  print(*keep);
  *keep = 1;
}
// expect: 5
// expect: 0
// expect error: null pointer
