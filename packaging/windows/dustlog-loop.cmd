@echo off
rem dustlog-loop PORT [LOGFILE]
rem Keeps dustlog reading one port: runs "dustlog PORT", appends everything it
rem writes to LOGFILE, and starts it again after it ends with 1 (the port is
rem not there yet) or 217 (the adapter vanished: unplugged, or the PC slept).
rem Ctrl-C ends it. Without LOGFILE the log is dustlog-port-PORT.log beside
rem this file, or in %LOCALAPPDATA%\dustlog when this folder is read-only
rem (C:\Program Files\dustlog, where the installer puts it).
setlocal EnableExtensions DisableDelayedExpansion

rem Seconds between the end of a run and the next start.
set "pause_seconds=10"

set "port=%~1"
if not defined port goto usage
if not "%~3"=="" goto usage
rem The COM number in digits: anything else would make dustlog print its
rem usage text and end with 1, which would be retried for ever.
for /f "delims=0123456789" %%c in ("%port%") do goto usage

set "exe=%~dp0dustlog.exe"
if exist "%exe%" goto have_exe
>&2 echo dustlog-loop: %exe% not found
exit /b 1
:have_exe

set "log=%~2"
if defined log goto open_log
set "log=%~dp0dustlog-port-%port%.log"
type nul >>"%log%" 2>nul && goto have_log
if not defined LOCALAPPDATA goto no_log
if not exist "%LOCALAPPDATA%\dustlog\" mkdir "%LOCALAPPDATA%\dustlog" 2>nul
set "log=%LOCALAPPDATA%\dustlog\dustlog-port-%port%.log"
:open_log
type nul >>"%log%" 2>nul && goto have_log
:no_log
>&2 echo dustlog-loop: cannot write the log %log%
exit /b 1

:have_log
echo dustlog-loop: port %port%, log %log%; Ctrl-C ends it

:run
"%exe%" %port% >>"%log%" 2>&1
set "status=%errorlevel%"
if "%status%"=="0" exit /b 0
if "%status%"=="1" goto again
if "%status%"=="217" goto again
>&2 echo dustlog-loop: dustlog ended with %status%, not started again
exit /b %status%

:again
echo dustlog-loop: dustlog ended with %status% at %date% %time%, starting it again in %pause_seconds% s
rem ping waits about a second between its echoes; timeout.exe would refuse
rem to run when the input is not a console.
set /a pings=pause_seconds+1
ping -n %pings% 127.0.0.1 >nul
goto run

:usage
>&2 echo usage: dustlog-loop PORT [LOGFILE]
>&2 echo   PORT     the COM number, digits only (5 for COM5)
>&2 echo   LOGFILE  where dustlog's output is appended; by default
>&2 echo            dustlog-port-PORT.log beside dustlog-loop.cmd
exit /b 1
