#pragma once

/** The built-in instrument vocabulary from which the default rows of the table "Instrument"
    are written: one line per instrument (lines after the first are indented, the text ends
    with a blank line), five fields separated by ";": family; wide group; instrument name;
    short name; abbreviations separated by "," or ".". Every abbreviation becomes one row. */
extern const char* const defaultInstrumentText;
