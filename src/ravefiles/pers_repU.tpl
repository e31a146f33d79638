# Persons report: heading with logo, title and selection lines on every
# sheet; below it the document chart and the resolution chart.
template pers_repU
  paper code=-1 width=215.9 height=279.4 orientation=default
  params s1 s2 s3 s4 s5 pMyReportImage velmor
  dataview DataView1 connection=doc_cc
    field doc_PieChart type=graphic size=30
  dataview DataView2 connection=res_cc
    field res_PieChart type=graphic size=30
  dataview docstate connection=RvDataSetConnection7
    field Key type=integer
    field Title type=text size=51
    field Number type=integer
  dataview resstate connection=RvDataSetConnection8
    field Key type=integer
    field Title type=text size=61
    field Number type=integer
  page Page1
    datatext DataText6 left=160.0 top=5.1 width=50.8 expr="Param.s3" font="MS Sans Serif" size=10 bold=yes color=#0000ff
    datatext DataText7 left=188.0 top=10.2 width=22.9 expr="Param.s2" font="MS Sans Serif" size=10 bold=yes color=#0000ff
    datatext DataText8 left=5.1 top=35.6 width=205.7 expr="Param.s4" font="MS Serif" size=14 bold=yes align=center
    datatext DataText9 left=5.1 top=43.2 width=205.7 expr="Param.s5" font="MS Serif" size=14 bold=yes align=center
    bitmap MyBitmap left=7.6 top=7.6 width=27.9 height=25.4 filelink=pMyReportImage
    datatext DataText1 left=149.9 top=10.2 width=35.6 expr="Param.velmor" font="MS Sans Serif" size=10 bold=yes color=#0000ff
    region Region1 left=5.1 top=53.3 width=205.7 height=221.0
      band DataBand3 height=104.1 data=DataView1
        metafile MetaFile1 left=0.0 top=0.0 width=203.2 height=104.1 view=DataView1 field=doc_PieChart
      band DataBand4 height=104.1 data=DataView2
        metafile MetaFile2 left=0.0 top=0.0 width=203.2 height=104.1 view=DataView2 field=res_PieChart
