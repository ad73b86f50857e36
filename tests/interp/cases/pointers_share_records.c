// A pointer set from an array shares the array's record: moving it moves the array.
int a[3];
main() {
  int* p;
  a[0] = 10;
  a[1] = 20;
  a[2] = 30;
  p = a;
  print(*p, p[2], *(p + 1));
  p++;
  print(*p, a[0]);
}
// expect: 10 , 30 , 20
// expect: 20 , 20
