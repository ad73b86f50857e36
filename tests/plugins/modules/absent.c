/* absent: a library that needs_absent links, kept where the loader never looks. */
int qvex_absent_value(void);
int qvex_absent_value(void) {
  return 42;
}
