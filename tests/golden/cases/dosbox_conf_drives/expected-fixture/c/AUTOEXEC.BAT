REM the start-up file
PATH C:\DOS
