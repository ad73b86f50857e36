// Two levels of reference: **pp reaches the variable, *pp the pointer.
main() {
  int x, y;
  int *p, **pp;
  x = 1;
  y = 2;
  p = &x;
  pp = &p;
  print(**pp);
  *pp = &y;
  print(*p);
  **pp = 7;
  print(y);
}
// expect: 1
// expect: 2
// expect: 7
