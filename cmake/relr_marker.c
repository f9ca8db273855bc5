/* Linked into every program and library whose relative relocations are
   packed (DT_RELR): the C library loads such a file only when the file names
   the library's version that reads them, which this reference does. */
__asm__(".symver quor_relr_version, GLIBC_ABI_DT_RELR@GLIBC_ABI_DT_RELR");
extern char quor_relr_version[];
static void* const quor_relr_reference __attribute__((used)) = quor_relr_version;
