/*
  Linked into the driver images of the coverage build only: the profile
  runtime's own write is hidden inside the image, and the corpus replay, which
  keeps one image loaded for every input, asks for the profile after each.
*/
int __llvm_profile_write_file (void);

__attribute__ ((visibility ("default"))) int
OskanWriteImageProfile (
  void
  )
{
  return __llvm_profile_write_file ();
}
