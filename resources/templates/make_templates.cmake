# cmake -DSOFFICE=... -DSOURCES=<folder of .fodt> -DTARGET=<templates folder> -DWORK=<folder> [-DSTAMP=<file>] -P make_templates.cmake
# Builds the default template set from its flat-ODF sources with headless LibreOffice on a private
# profile: every source as a Writer template (.ott) and a Word template (.dot), named as the
# default print shop names them, each also as its " Лазерный" variant. A failure is reported and
# leaves the build going.
set(out "${WORK}/out")
file(REMOVE_RECURSE "${out}")
file(MAKE_DIRECTORY "${out}" "${TARGET}")
string(REPLACE " " "%20" profile "file://${WORK}/profile")
file(GLOB sources "${SOURCES}/*.fodt")
list(SORT sources)

foreach(format "ott:writer8_template" "dot:MS Word 97 Vorlage")
  execute_process(
    COMMAND "${SOFFICE}" "-env:UserInstallation=${profile}" --headless --norestore --nologo
            --convert-to "${format}" --outdir "${out}" ${sources}
    RESULT_VARIABLE rc
    OUTPUT_VARIABLE log
    ERROR_VARIABLE log
    TIMEOUT 600)
  if(NOT rc EQUAL 0)
    message(WARNING "Templates (${format}) were not all made (soffice: ${rc}): ${log}")
  endif()
endforeach()

# Source number | Writer name | Word name (three documents have Word names of their own).
set(names
  "01|Титул диплома о ТПО|Титул диплома о ТПО"
  "02|Титул диплома о ТПО с отличием|Титул диплома о ТПО с отличием"
  "03|Приложение к диплому о ТПО|Приложение к диплому о ТПО"
  "04|Титул академической справки|Титул академической справки"
  "05|Медицинский сертификат|Медицинский сертификат"
  "06|Свидетельство о профессиональном обучении|Свидетельство о профессиональном обучении"
  "07|Свидетельство о прохождении специализации и ПК|Свидетельство о прохождении специализации и ПК"
  "08|Приложение диплома о переподготовке|Приложение диплома о переподготовке"
  "09|Удостоверение|Удостоверение"
  "10|Приложение свидетельства|Приложение свидетельства"
  "11|Приложение академической справки|Приложение академической справки"
  "12|Титул аттестата|Титул аттестата об общем среднем образовании"
  "13|Приложение аттестата|Приложение к аттестату об общем среднем образовании"
  "14|Титул диплома НПО|Титул диплома НПО"
  "15|Титул диплома с отличием НПО|Титул диплома с отличием НПО"
  "16|Приложение диплома НПО|Приложение диплома НПО"
  "17|Титул диплома ОСО|Титул диплома ОСО"
  "18|Титул диплома с отличием ОСО|Титул диплома с отличием ОСО"
  "19|Приложение диплома ОСО|Приложение диплома ОСО"
  "20|Свидетельство об обучении|Титул свидетельства об основном среднем образовании РК"
  "21|Приложение к свидетельству об основном среднем образовании РК|Приложение к свидетельству об основном среднем образовании РК")

set(missing "")
foreach(entry IN LISTS names)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 number)
  list(GET parts 1 writer)
  list(GET parts 2 word)
  foreach(pair "ott|${writer}" "dot|${word}")
    string(REPLACE "|" ";" p "${pair}")
    list(GET p 0 ext)
    list(GET p 1 name)
    file(GLOB made "${out}/${number} *.${ext}")
    if(made)
      list(GET made 0 made)
      file(COPY_FILE "${made}" "${TARGET}/${name}.${ext}")
      file(COPY_FILE "${made}" "${TARGET}/${name} Лазерный.${ext}")
    else()
      list(APPEND missing "${name}.${ext}")
    endif()
  endforeach()
endforeach()
if(missing)
  message(WARNING "Templates not made: ${missing}")
elseif(DEFINED STAMP)
  file(TOUCH "${STAMP}")
endif()
