/* scroll_reference.c: the yardstick of bench/scroll_bench.py. Draws callbook's search screen
 * with ncurses and lists the lines of a file the way callbook lists its matches: each line in
 * three steps (its number at column 15, "- ", the rest with a line end), the screen brought up
 * to date after each step, rows 1 to 24 scrolling in a scroll region and row 25 left alone.
 * The file holds one listed line a row, its three pieces separated by tabs.
 *
 *     scroll_reference LINES-FILE
 */
#include <curses.h>
#include <stdio.h>
#include <string.h>

static void step(const char *text) {
    addstr(text);
    refresh();
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: scroll_reference LINES-FILE\n");
        return 2;
    }
    FILE *lines = fopen(argv[1], "r");
    if (lines == NULL) {
        perror(argv[1]);
        return 1;
    }
    initscr();
    noecho();
    curs_set(0);
    scrollok(stdscr, TRUE);
    idlok(stdscr, TRUE);
    setscrreg(0, 23);
    clear();
    mvaddstr(3, 14, "SEARCH for a name in the database");
    mvaddstr(6, 14, "Name to search for:? smith");
    move(8, 0);
    refresh();
    char line[512];
    while (fgets(line, sizeof line, lines) != NULL) {
        line[strcspn(line, "\n")] = '\0';
        char *dash = strchr(line, '\t');
        char *rest = dash == NULL ? NULL : strchr(dash + 1, '\t');
        if (rest == NULL) continue;
        *dash++ = '\0';
        *rest++ = '\0';
        int row, column;
        getyx(stdscr, row, column);
        (void)column;
        move(row, 14);
        step(line);
        step(dash);
        addstr(rest);
        step("\n");
    }
    endwin();
    fclose(lines);
    return 0;
}
