// break leaves the innermost loop; continue goes on with the next iteration.
main() {
  int i, j;
  for (i = 0; i < 3; i++) {
    for (j = 0; j < 10; j++) {
      if (j == 2) break;
      if (i == 1) continue;
      printf("%d %d", i, j);
    }
  }
  i = 0;
  while (1) {
    i++;
    if (i < 3) continue;
    break;
  }
  print(i);
}
// expect: 0 0
// expect: 0 1
// expect: 2 0
// expect: 2 1
// expect: 3
