/* Ids of the class library's texts in the executable's string table. Plain
   macros, because the resource compiler reads this file as well as C++. */
#pragma once

#define SFCreateError 61441 /* "Kann Datei %s nicht erstellen" */
#define SWriteError 61444   /* "Stream-Write-Fehler " */
#define SResNotFound 61450  /* "Ressource %s nicht gefunden" */
#define SOutOfMemory 65415  /* "Speicher reicht nicht aus" */
#define SException 65438    /* the unhandled-error box's text format */
#define SExceptTitle 65439  /* the unhandled-error box's caption */
