# Run by CPack after it has put the packages' files together and before it
# packs them: with KDR_SIGN_CERT and KDR_SIGN_KEY in the environment (a
# certificate and its private key, PEM files), every binary is signed in
# place with osslsigncode (Authenticode, SHA-256). Without them nothing is
# signed.
if(NOT DEFINED ENV{KDR_SIGN_CERT} AND NOT DEFINED ENV{KDR_SIGN_KEY})
  return()
endif()
if("$ENV{KDR_SIGN_CERT}" STREQUAL "" OR "$ENV{KDR_SIGN_KEY}" STREQUAL "")
  message(FATAL_ERROR "signing: KDR_SIGN_CERT and KDR_SIGN_KEY go together")
endif()
find_program(KDR_OSSLSIGNCODE osslsigncode REQUIRED)
file(GLOB_RECURSE binaries LIST_DIRECTORIES false ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.dll
     ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.exe ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.ocx)
foreach(binary IN LISTS binaries)
  execute_process(
    COMMAND ${KDR_OSSLSIGNCODE} sign -certs $ENV{KDR_SIGN_CERT} -key $ENV{KDR_SIGN_KEY} -h sha256
            -n "File New" -in ${binary} -out ${binary}.signed
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "signing ${binary} failed: ${errors}")
  endif()
  file(RENAME ${binary}.signed ${binary})
endforeach()
