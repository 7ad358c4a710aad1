; The Windows installer: the program into Program Files, a Start Menu shortcut with its icon, an
; entry in Programs and Features, and an uninstaller that takes all of that away again but leaves
; the user's settings. /S installs and uninstalls without a window.
;
; makensis -INPUTCHARSET UTF8 with these defines (packaging/windows/CMakeLists.txt):
;   VERSION   the program's version, x.y.z      PROGRAM  the built vorlane-shichen.exe
;   GUIDE     the how-to text                   ICON     the program's icon (.ico)
;   OUTFILE   the installer to write            LINK_URL the start page of the desktop link
;   SYSTEM    win32, or win64 for the 64-bit test build of the program
!if "${SYSTEM}" == "win64"
  Target amd64-unicode
!endif
Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include "MUI2.nsh"
!include "FileFunc.nsh"

!define NAME "Vorlane时辰提醒工具"
!define PUBLISHER "Vorlane"
!define EXE "vorlane-shichen.exe"
!define GUIDE_NAME "使用说明.txt"
!define UNINSTALLER "uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\vorlane-shichen"

Name "${NAME}"
OutFile "${OUTFILE}"
; The 32-bit program goes where Windows keeps 32-bit programs (Program Files (x86) on a 64-bit
; system), the 64-bit test build where 64-bit ones go; an earlier installation's folder is used
; again.
!if "${SYSTEM}" == "win64"
  InstallDir "$PROGRAMFILES64\${NAME}"
!else
  InstallDir "$PROGRAMFILES\${NAME}"
!endif
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${NAME} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=2052 "ProductName" "${NAME}"
VIAddVersionKey /LANG=2052 "FileDescription" "${NAME} 安装程序"
VIAddVersionKey /LANG=2052 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\${GUIDE_NAME}"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

Section "Install"
  ; The shortcut and the uninstall entry are every user's, as the folder in Program Files is.
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "/oname=${EXE}" "${PROGRAM}"
  File "/oname=${GUIDE_NAME}" "${GUIDE}"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  CreateShortCut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Removes the desktop's navigation link when it is exactly the one the program writes; a file of
; that name with anything else in it is the user's.
Function un.RemoveNavigationLink
  StrCpy $1 "$DESKTOP\导航.url"
  IfFileExists "$1" 0 done
  ClearErrors
  FileOpen $2 "$1" r
  IfErrors done
  StrCpy $3 ""
  StrCpy $4 0
  read:
    FileRead $2 $5
    IfErrors closed
    StrCpy $3 "$3$5"
    IntOp $4 $4 + 1
    IntCmp $4 5 closed read closed
  closed:
  FileClose $2
  StrCmpS $3 "[InternetShortcut]$\r$\nIconFile=$\r$\nIconIndex=0$\r$\nURL=${LINK_URL}$\r$\n" 0 done
  Delete "$1"
  done:
FunctionEnd

Section "Uninstall"
  ; Only what the installer put there: the settings and the alarm sound that the program keeps
  ; beside itself stay, and so does the folder while they are in it.
  Delete "$INSTDIR\${EXE}"
  Delete "$INSTDIR\${GUIDE_NAME}"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"

  ; The program ran as the user who uninstalls, whose desktop got the link.
  SetShellVarContext current
  Call un.RemoveNavigationLink

  SetShellVarContext all
  Delete "$SMPROGRAMS\${NAME}.lnk"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
