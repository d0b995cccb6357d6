# cmake -DIN=PAGE -DOUT=PAGE -DVERSION=V -P ManPageVersion.cmake: a man page made at build time,
# with its @VERSION@ filled in as configure_file fills the others'.
configure_file(${IN} ${OUT} @ONLY)
