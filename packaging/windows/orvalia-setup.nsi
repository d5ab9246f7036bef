; The client's setup program, built by scripts/release.sh with makensis:
;   makensis -DVERSION=… -DSOURCE_DIR=… -DOUTFILE=… orvalia-setup.nsi
; SOURCE_DIR holds orvalia-desktop.exe and icon.ico.
;
; A per-user install (no elevation) into %LOCALAPPDATA%\Programs\Orvalia Zezuzir, the same place
; and files as the MSI. Its arguments, as the updater passes them for each install mode:
;   /S        silent: no window at all (the installer program's own switch)
;   /P        passive: the progress page only, closed when done; nothing is asked
;   /R        start the client when the install is done
;   /NS       make no Start-menu shortcut (an update leaves the one there as it is)
;   /UPDATE   an update: wait for the running client to end before replacing it
;   /ARGS …   everything after it: the client's arguments for /R, passed on as they are
; A 64-bit installer for the 64-bit client (and for Wine without its 32-bit half).
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma
ManifestDPIAware true

!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "StrFunc.nsh"
${StrStr}

!define PRODUCT "Orvalia Zezuzir"
!define EXE "orvalia-desktop.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\com.orvalia.desktop"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
Icon "${SOURCE_DIR}\icon.ico"
UninstallIcon "${SOURCE_DIR}\icon.ico"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} setup"
VIAddVersionKey /LANG=1033 "CompanyName" "Orvalia"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Orvalia"

Var Passive
Var Relaunch
Var NoShortcut
Var IsUpdate
Var AppArguments

Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  ${GetParameters} $0
  ; The client's arguments follow "/ARGS " and are not options of ours.
  StrCpy $AppArguments ""
  ${StrStr} $1 $0 "/ARGS"
  ${If} $1 != ""
    StrLen $2 $1
    StrLen $3 $0
    IntOp $3 $3 - $2
    StrCpy $0 $0 $3          ; the options before /ARGS
    StrCpy $AppArguments $1 "" 5
    ${If} $AppArguments != ""
      StrCpy $AppArguments $AppArguments "" 1   ; the space after /ARGS
    ${EndIf}
  ${EndIf}
  StrCpy $0 " $0 "
  ${StrStr} $1 $0 " /P "
  ${If} $1 != ""
    StrCpy $Passive 1
  ${EndIf}
  ${StrStr} $1 $0 " /R "
  ${If} $1 != ""
    StrCpy $Relaunch 1
  ${EndIf}
  ${StrStr} $1 $0 " /NS "
  ${If} $1 != ""
    StrCpy $NoShortcut 1
  ${EndIf}
  ${StrStr} $1 $0 " /UPDATE "
  ${If} $1 != ""
    StrCpy $IsUpdate 1
  ${EndIf}
  ${If} $Passive == 1
    SetAutoClose true
  ${EndIf}
FunctionEnd

; An update is started by the client just before it ends: its program file stays locked until then.
Function WaitForClientToEnd
  StrCpy $8 0
  ${DoWhile} $8 < 150
    ${IfNot} ${FileExists} "$INSTDIR\${EXE}"
      Return
    ${EndIf}
    ClearErrors
    FileOpen $9 "$INSTDIR\${EXE}" a
    ${IfNot} ${Errors}
      FileClose $9
      Return
    ${EndIf}
    Sleep 200
    IntOp $8 $8 + 1
  ${Loop}
FunctionEnd

; The Start-menu shortcut, carrying the application identifier (System.AppUserModel.ID), which
; the client's toasts are shown under. CreateShortcut cannot set a shortcut property: the shell
; link is made through its COM interfaces (IShellLinkW, IPropertyStore, IPersistFile).
!define CLSID_ShellLink "{00021401-0000-0000-C000-000000000046}"
!define IID_IShellLinkW "{000214F9-0000-0000-C000-000000000046}"
!define IID_IPropertyStore "{886D8EEB-8CF2-4446-8D02-CDBA1DBDCF99}"
!define IID_IPersistFile "{0000010B-0000-0000-C000-000000000046}"
!define PKEY_AppUserModel_ID "{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}"
Function CreateClientShortcut
  System::Call 'ole32::CoCreateInstance(g "${CLSID_ShellLink}", p 0, i 1, g "${IID_IShellLinkW}", *p .r1) i .r0'
  ${If} $0 <> 0
    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE}"   ; without the identifier
    Return
  ${EndIf}
  System::Call '$1->20(w "$INSTDIR\${EXE}")'            ; IShellLinkW::SetPath
  System::Call '$1->9(w "$INSTDIR")'                     ; IShellLinkW::SetWorkingDirectory
  System::Call '$1->0(g "${IID_IPropertyStore}", *p .r2) i .r0'
  ${If} $0 = 0
    System::Call '*(w "com.orvalia.desktop") p .r4'
    System::Call '*(&i2 31, &i2 0, &i2 0, &i2 0, p r4, p 0) p .r3'   ; PROPVARIANT, VT_LPWSTR
    System::Call '*(g "${PKEY_AppUserModel_ID}", i 5) p .r5'        ; PROPERTYKEY
    System::Call '$2->6(p r5, p r3)'                     ; IPropertyStore::SetValue
    System::Call '$2->7()'                               ; IPropertyStore::Commit
    System::Call '$2->2()'
    System::Free $5
    System::Free $3
    System::Free $4
  ${EndIf}
  System::Call '$1->0(g "${IID_IPersistFile}", *p .r6) i .r0'
  ${If} $0 = 0
    System::Call '$6->6(w "$SMPROGRAMS\${PRODUCT}.lnk", i 1)'   ; IPersistFile::Save
    System::Call '$6->2()'
  ${EndIf}
  System::Call '$1->2()'
FunctionEnd

Section "Install"
  SetOutPath "$INSTDIR"
  ${If} $IsUpdate == 1
    Call WaitForClientToEnd
  ${EndIf}
  File "${SOURCE_DIR}\${EXE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ${If} $NoShortcut != 1
    Call CreateClientShortcut
  ${EndIf}
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Orvalia"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${If} $Relaunch == 1
    Exec '"$INSTDIR\${EXE}" $AppArguments'
  ${EndIf}
SectionEnd

Section "Uninstall"
  Delete "$INSTDIR\${EXE}"
  Delete "$INSTDIR\uninstall.exe"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
