# Turns functions.md into the manual page drelm(7) with lowdown:
#   cmake -DLOWDOWN=path -DINPUT=functions.md -DOUTPUT=drelm.7 -DVERSION=x.y.z -DDOCDIR=dir -P manual_page.cmake
# The page's own title and NAME section come first; the document's title goes, and its
# sections and subsections become the page's. A manual page shows no pictures and follows
# no links, so a picture becomes the path of its file and a link its text.
file(READ ${INPUT} text)
string(REGEX REPLACE "^# [^\n]*\n" "" text "${text}")
string(REPLACE "\n## " "\n# " text "${text}")
string(REPLACE "\n### " "\n## " text "${text}")
string(REGEX REPLACE "!\\[[^]]*\\]\\(([^)]*)\\)" "Picture: `${DOCDIR}/\\1`" text "${text}")
string(REGEX REPLACE "\\[([^]]*)\\]\\([^)]*\\)" "\\1" text "${text}")
set(text "# NAME\n\ndrelm - the script functions of the drelm graphics library for Tarvel\n\n# DESCRIPTION\n${text}")
file(WRITE ${OUTPUT}.md "${text}")
execute_process(
  COMMAND ${LOWDOWN} -s -Tman -M title=drelm -M section=7 "-M source=drelm ${VERSION}" -o ${OUTPUT} ${OUTPUT}.md
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "lowdown could not make ${OUTPUT}")
endif()
# The page has tables, and man runs tbl over a page only when its first line asks for it
# (without it, Debian 13's man warns that the tables are likely not rendered). Text is set
# ragged right: justified, the long words of narrow table cells make groff warn that it
# cannot adjust their lines. groff 1.23's man macros set the adjustment named by the string
# AD again at every paragraph, and older ones leave what .ad sets.
file(READ ${OUTPUT} page)
string(REGEX REPLACE "(\n\\.TH [^\n]*\n)" "\\1.ds AD l\n.ad l\n" page "${page}")
file(WRITE ${OUTPUT} "'\\\" t\n${page}")
