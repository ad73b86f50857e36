// free of a pointer that malloc did not make.
main() {
  int x;
  int* p;
  p = &x;
  free(p);
}
// expect error: parameter error
