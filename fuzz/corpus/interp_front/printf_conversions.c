// printf formats each segment with its argument; numbers of the other kind are converted.
main() {
  int n;
  double d;
  char c;
  n = 42;
  d = 2.5;
  c = 'x';
  printf("n=%d d=%g c=%c", n, d, c);
  printf("%5.1f|%-4d|%x", 3.14159, 7, 255);
  printf("%d %g", d, n);
  printf("%s and %s", "this", "that");
  printf("no conversion at all");
}
// expect: n=42 d=2.5 c=x
// expect:   3.1|7   |ff
// expect: 2 42
// expect: this and that
// expect: no conversion at all
