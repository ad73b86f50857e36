// do S while (c); runs S before testing c.
main() {
  int i;
  i = 0;
  do {
    i++;
  } while (i < 5);
  print(i);
  do print(i);
  while (0);
}
// expect: 5
// expect: 5
