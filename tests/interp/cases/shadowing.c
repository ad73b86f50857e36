// A local declared again shadows the earlier one; a block's local outlives its block.
int v = 1;
main() {
  print(v);
  int v;
  v = 2;
  if (1) {
    int v;
    v = 3;
    print(v);
  }
  print(v);
}
// expect: 1
// expect: 3
// expect: 3
