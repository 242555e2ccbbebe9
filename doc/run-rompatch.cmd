@echo off
rem Runs rompatch.exe in the folder of this file, on the e8.rom and n80.rom
rem there, and keeps the window open until a key is pressed, so that the line
rem it printed can be read. Ends with rompatch's own exit status, and leaves
rem a caller's folder and variables as they were.
setlocal
pushd "%~dp0"
rompatch.exe
set rompatch_status=%errorlevel%
popd
echo.
pause
exit /b %rompatch_status%
