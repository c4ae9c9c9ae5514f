#!/bin/sh
# Fails when a cross-built program needs a DLL that a bare Windows 10/11 x64 does not have: everything
# else (libstdc++, libgcc, winpthread, zlib) must be linked in.
# usage: windows_dlls.sh OBJDUMP PROGRAM.exe...
set -u
objdump=$1
shift
status=0
for program in "$@"; do
  for dll in $("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p'); do
    case $(printf '%s' "$dll" | tr '[:upper:]' '[:lower:]') in
      kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll | shell32.dll | ole32.dll | shlwapi.dll | winhttp.dll | \
        ws2_32.dll | bcrypt.dll | crypt32.dll) ;;
      *)
        echo "$program needs $dll, which Windows does not ship" >&2
        status=1
        ;;
    esac
  done
done
[ $status = 0 ] && echo "Windows DLLs: only system ones"
exit $status
