// An array of pointers: each element is a reference of its own.
double a = 1.5, b = 2.5;
double* p[2];
main() {
  p[0] = &a;
  p[1] = &b;
  print(*p[0] + *p[1]);
  *p[1] = 4;
  print(b);
  p[1] = 0;
  print(p[1] == 0);
}
// expect: 4
// expect: 4
// expect: 1
