/* Allocates 250 MB blocks repeatedly, writing one byte in each. */
main() {
  int k;
  char *p;
  k = 0;
  while (k < 100000) { p = malloc(250000000); p[k] = 1; k = k + 1; }
}
