# cmake -DFILE=<file> -P Sha256File.cmake: <file>.sha256 beside it, in the
# form sha256sum --check reads ("<sum>  <name>").
file(SHA256 ${FILE} sum)
get_filename_component(name ${FILE} NAME)
file(WRITE ${FILE}.sha256 "${sum}  ${name}\n")
