# The lookup module, the pick list, the field lookup and the rights editor.
target_sources(vesk_shell PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/OD_DmPretraga.h ${CMAKE_CURRENT_LIST_DIR}/OD_DmPretraga.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OD_PretragaPodataka.h ${CMAKE_CURRENT_LIST_DIR}/OD_PretragaPodataka.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FieldLookup.h ${CMAKE_CURRENT_LIST_DIR}/FieldLookup.cpp)
target_sources(vesk_shell PRIVATE ${CMAKE_CURRENT_LIST_DIR}/SetupPrava.h ${CMAKE_CURRENT_LIST_DIR}/SetupPrava.cpp)
