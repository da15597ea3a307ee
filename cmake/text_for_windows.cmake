# A text file for the Windows zip: CR LF line ends, as Windows' editors
# expect. With GROFF set, IN is a man page, rendered as plain text first
# (no bold or underlining by overstrikes).
#   cmake -DIN=... -DOUT=... [-DGROFF=...] -P text_for_windows.cmake
cmake_minimum_required(VERSION 3.25)
if(GROFF)
  execute_process(COMMAND ${GROFF} -mandoc -Tascii -P-cbou ${IN}
                  OUTPUT_VARIABLE text RESULT_VARIABLE failed ERROR_VARIABLE messages)
  if(failed OR messages)
    message(FATAL_ERROR "groff could not render ${IN}: ${messages}")
  endif()
else()
  file(READ ${IN} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
