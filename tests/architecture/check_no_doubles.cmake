# The shipped program must not carry the scripted engine, dialogs or message boxes.
execute_process(COMMAND nm -C ${PROGRAM} RESULT_VARIABLE result OUTPUT_VARIABLE symbols
                ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm failed: ${err}")
endif()
# The player itself must be there, or an empty listing would pass.
string(FIND "${symbols}" "kes::Player::advance" player)
if(player EQUAL -1)
  message(FATAL_ERROR "no symbols of the player in ${PROGRAM}")
endif()
foreach(double FakeEngine ScriptedDialogBackend ScriptedMessageBox)
  string(FIND "${symbols}" "kes::${double}" found)
  if(NOT found EQUAL -1)
    message(FATAL_ERROR "${PROGRAM} holds the test double ${double}")
  endif()
endforeach()
