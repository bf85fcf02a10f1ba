# Turns a Markdown document into a manual page of drelm with lowdown, and compresses it:
#   cmake -DLOWDOWN=path -DINPUT=functions.md -DOUTPUT=drelm.7 -DSECTION=7 -DSUMMARY="what the page is"
#         -DSEE_ALSO="drelm(3), tarvel-host(1)" -DVERSION=x.y.z -DDOCDIR=dir -P manual_page.cmake
# makes drelm.7 and drelm.7.gz. The page's own title and NAME section come first; the
# document's title goes, and its sections and subsections become the page's. A manual page
# shows no pictures and follows no links, so a picture becomes the path of its file and a
# link its text. What the document says between <!-- source --> and <!-- /source --> is
# about files of the source tree, which an installed system has not, and is left out;
# <!-- page: TEXT --> is TEXT in the page alone.
file(READ ${INPUT} text)
string(REGEX REPLACE "<!-- source -->([^<]|<[^!]|<![^-])*<!-- /source -->\n?" "" text "${text}")
string(REGEX REPLACE "<!-- page: ([^>]*) -->" "\\1" text "${text}")
string(REGEX REPLACE "^# [^\n]*\n" "" text "${text}")
string(REPLACE "\n## " "\n# " text "${text}")
string(REPLACE "\n### " "\n## " text "${text}")
string(REGEX REPLACE "!\\[[^]]*\\]\\(([^)]*)\\)" "Picture: `${DOCDIR}/\\1`" text "${text}")
string(REGEX REPLACE "\\[([^]]*)\\]\\([^)]*\\)" "\\1" text "${text}")
string(REGEX REPLACE "([a-z-]+)\\(([0-9])\\)" "**\\1**(\\2)" see_also "${SEE_ALSO}")
set(text "# NAME\n\ndrelm - ${SUMMARY}\n\n# DESCRIPTION\n${text}\n# SEE ALSO\n\n${see_also}\n")
file(WRITE ${OUTPUT}.md "${text}")
execute_process(
  COMMAND ${LOWDOWN} -s -Tman -M title=drelm -M section=${SECTION} "-M source=drelm ${VERSION}" -o ${OUTPUT} ${OUTPUT}.md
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
execute_process(COMMAND gzip -9n -c ${OUTPUT} OUTPUT_FILE ${OUTPUT}.gz RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip could not compress ${OUTPUT}")
endif()
