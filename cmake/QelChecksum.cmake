# cmake -DFILE=<path> -P QelChecksum.cmake
#
# Writes <path>.sha256 in the format of sha256sum: the digest, two blanks and
# the file's name without its directory, so that `sha256sum -c` checks it in
# the directory where both files lie.
file(SHA256 ${FILE} digest)
get_filename_component(name ${FILE} NAME)
file(WRITE ${FILE}.sha256.partial "${digest}  ${name}\n")
file(RENAME ${FILE}.sha256.partial ${FILE}.sha256)
