# The Windows program built as a 64-bit program, for testing on machines whose kernel runs no
# 32-bit code (IA-32 emulation off, as on some virtual machines): there 32-bit Wine cannot start,
# and the same sources are tested as a 64-bit program under Wine's 64-bit loader. The program
# users get is the 32-bit one.
set(VORLANE_MINGW_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw32.cmake)
