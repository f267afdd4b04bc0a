/* The least a full-screen program can do on a terminal: take it over with
   curses, write one line, wait for a key and give the terminal back. */
#include <curses.h>

int main(void)
{
    initscr();
    printw("ZUZ Installation");
    getch();
    endwin();
    return 0;
}
