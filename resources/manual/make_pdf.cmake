# cmake -DSOFFICE=... -DSOURCE=manual.html -DTARGET=<pdf> -DWORK=<folder> -P make_pdf.cmake
# Converts the manual with headless LibreOffice on a private profile under WORK, so that a user's
# running office is never disturbed. A failure is reported and leaves the build going.
set(out "${WORK}/out")
file(REMOVE_RECURSE "${out}")
file(MAKE_DIRECTORY "${out}")
string(REPLACE " " "%20" profile "file://${WORK}/profile")
execute_process(
  COMMAND "${SOFFICE}" "-env:UserInstallation=${profile}" --headless --norestore --nologo
          "--infilter=HTML (StarWriter)" --convert-to pdf:writer_pdf_Export --outdir "${out}" "${SOURCE}"
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE log
  ERROR_VARIABLE log
  TIMEOUT 300)
get_filename_component(stem "${SOURCE}" NAME_WE)
if(EXISTS "${out}/${stem}.pdf")
  file(RENAME "${out}/${stem}.pdf" "${TARGET}")
else()
  message(WARNING "The user manual PDF was not made (soffice: ${rc}): ${log}")
endif()
