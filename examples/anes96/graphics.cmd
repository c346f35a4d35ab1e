* scalerep pictures, HTML report and CSV files of the MTV analysis of the ANES 1996
* sample. Run in a directory that holds anes96.txt and the result file of
* analysis.script:  scalerep < graphics.cmd > graphics-listing.txt
INFILE anes96_mtv.tvx
PCADIM 0
USERAW
* Vector plots: the format follows the file name (.svg, .pdf or .png).
GCAT 1 2 anes96_cat.svg
GCAT 1 2 anes96_cat.pdf
GITM 1 2 anes96_itm.svg
GSCR 1 2 anes96_scr.svg vote
GBIP 1 2 anes96_bip.svg
GTRN 2 anes96_trn2.svg
GTRN 9 anes96_trn9.png
GEIV anes96_eiv.svg
* One self-contained page with the tables and the plots.
HTML anes96_report.html
* CSV files for R or Python.
OUTFMT CSV
DCOV anes96_cov.csv
DSCA anes96_sca.csv
DITM anes96_itm.csv
DCAT anes96_cat.csv
DEIV anes96_eiv.csv
DSCR anes96_scr.csv
