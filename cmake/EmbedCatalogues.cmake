# cmake -DOUTPUT=FILE.cpp -DCATALOGUES=a.mo|b.mo -DLANGUAGES=ru|uk -P EmbedCatalogues.cmake
# Writes the compiled catalogues as byte arrays, for the program that has no gettext to read them
# from files (cli/src/CompiledCatalogues.h).
string(REPLACE "|" ";" catalogues "${CATALOGUES}")
string(REPLACE "|" ";" languages "${LANGUAGES}")
set(text "// Made at build time from po/ by cmake/EmbedCatalogues.cmake.\n")
string(APPEND text "#include \"CompiledCatalogues.h\"\n\nnamespace {\n")
set(table "")
set(index 0)
foreach(mo ${catalogues})
  list(GET languages ${index} language)
  file(READ ${mo} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Lines of 16 bytes.
  string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
  string(APPEND text "const unsigned char kCatalogue${index}[] = {\n${bytes}};\n")
  string(APPEND table "    {\"${language}\", kCatalogue${index}, sizeof kCatalogue${index}},\n")
  math(EXPR index "${index} + 1")
endforeach()
if(index EQUAL 0)
  # An array has at least one entry: an empty one, which no language is.
  string(APPEND table "    {\"\", nullptr, 0},\n")
endif()
string(APPEND text "}  // namespace\n\nconst CompiledCatalogue kCompiledCatalogues[] = {\n${table}};\n")
string(APPEND text "const std::size_t kCompiledCatalogueCount = ${index};\n")
file(WRITE ${OUTPUT}.new "${text}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
