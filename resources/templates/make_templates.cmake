# cmake -DSOFFICE=... -DSOURCES=<folder of .fodt> -DTARGET=<templates folder> -DWORK=<folder> -DSTAMP=<file> -P make_templates.cmake
# Converts the flat-ODF sources of the default template set with headless LibreOffice on a
# private profile under WORK: every document as a Writer template (.ott) and a Word 97 template
# (.dot), each also under its " Лазерный" name. Sources are staged under their final names, so
# the office runs once per format for the whole set. A failure is reported and leaves the build going.

# Writer name | Word name, for the documents whose Word template has a name of its own.
set(word_names
  "Титул аттестата|Титул аттестата об общем среднем образовании"
  "Приложение аттестата|Приложение к аттестату об общем среднем образовании"
  "Свидетельство об обучении|Титул свидетельства об основном среднем образовании РК")

file(REMOVE_RECURSE "${WORK}/ott" "${WORK}/dot" "${WORK}/out")
file(MAKE_DIRECTORY "${WORK}/ott" "${WORK}/dot" "${WORK}/out" "${TARGET}")
file(GLOB sources "${SOURCES}/*.fodt")
set(expected "")
foreach(src IN LISTS sources)
  get_filename_component(name "${src}" NAME_WLE)
  set(word "${name}")
  foreach(pair IN LISTS word_names)
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 writer_name)
    if(writer_name STREQUAL name)
      list(GET pair 1 word)
    endif()
  endforeach()
  foreach(variant "" " Лазерный")
    file(COPY_FILE "${src}" "${WORK}/ott/${name}${variant}.fodt")
    file(COPY_FILE "${src}" "${WORK}/dot/${word}${variant}.fodt")
    list(APPEND expected "${name}${variant}.ott" "${word}${variant}.dot")
  endforeach()
endforeach()

string(REPLACE " " "%20" profile "file://${WORK}/profile")
set(ok TRUE)
foreach(format "ott:writer8_template" "dot:MS Word 97 Vorlage")
  string(SUBSTRING "${format}" 0 3 ext)
  file(GLOB staged "${WORK}/${ext}/*.fodt")
  execute_process(
    COMMAND "${SOFFICE}" "-env:UserInstallation=${profile}" --headless --norestore --nologo
            --convert-to "${format}" --outdir "${WORK}/out" ${staged}
    RESULT_VARIABLE rc
    OUTPUT_VARIABLE log
    ERROR_VARIABLE log
    TIMEOUT 300)
  if(NOT rc EQUAL 0)
    set(ok FALSE)
    message(WARNING "The document templates (${ext}) were not made (soffice: ${rc}): ${log}")
  endif()
endforeach()

set(missing "")
foreach(file IN LISTS expected)
  if(EXISTS "${WORK}/out/${file}")
    file(COPY_FILE "${WORK}/out/${file}" "${TARGET}/${file}" ONLY_IF_DIFFERENT)
  else()
    list(APPEND missing "${file}")
  endif()
endforeach()
if(missing)
  message(WARNING "Document templates not made: ${missing}")
elseif(ok)
  file(TOUCH "${STAMP}")
endif()
