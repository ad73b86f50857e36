// After free the buffer reads 0; a copy of the pointer sees the same.
main() {
  char *p, *q;
  p = malloc(8);
  p[1] = 65;
  q = p + 1;
  print(*q);
  free(p);
  print(p[1], *q);
}
// expect: 65
// expect: 0 , 0
