# Read by ctest once the core tests are discovered. make test-tsan runs every core test but the
# ones named here, each kept out for its reason by the label no-thread-sanitizer.
set(kept_from_thread_sanitizer
  # The limits it sets are counted in threads, and ThreadSanitizer starts one of its own in the
  # program, so the room each case leaves is one thread short.
  ScanCli.GivenAThreadLimitWeShouldCarryOnOrEndWithAMessageNeverAbort
  # ThreadSanitizer holds back a signal that arrives while a thread is inside a call it does not
  # count as blocking, here the held fsync, so the interrupt can land after the save is done.
  ScanCli.GivenAnInterruptDuringASaveWeShouldLeaveNoTemporaryFile
)
foreach(test IN LISTS kept_from_thread_sanitizer)
  list(FIND morvane_core_tests_TESTS "${test}" found)
  if(NOT found EQUAL -1)
    set_tests_properties("${test}" PROPERTIES LABELS no-thread-sanitizer)
  endif()
endforeach()
