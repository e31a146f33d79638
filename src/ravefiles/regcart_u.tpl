# Registration card: one ruled card per row of rxmd4, stacked down an A4 sheet.
# A card that no longer fits moves to the next sheet; one taller than the
# region is split.
template regcart_u
  paper code=9 orientation=default
  params s1 title coresp nash_reg izpulnitel
  dataview DataView2 connection=RvDataSetConnection6
    field class_qrl type=text size=201
    field coment_qrl type=text size=201
    field about_qrl type=text size=201
    field doctype_qrl type=text size=201
    field corrid_qrl type=text size=201
    field coresp_qrl type=text size=201
    field doc_qrl type=text size=201
    field exec type=text size=201
    field doc_id type=text size=201
  page Page1
    region Region1 left=5.08 top=5.08 width=205.74 height=271.78
      band DataBand1 height=73.66 data=DataView2 occasions=first,newpage
        # Frame and rules; listed in drawing order.
        vline Line1 left=12.7 top=7.6 height=65.0
        hline Line3 left=12.7 top=7.6 width=125.7
        vline Line4 left=138.4 top=7.6 height=65.0
        hline Line5 left=12.7 top=72.7 width=125.7
        hline Line6 left=12.7 top=12.7 width=125.7
        hline HLine2 left=12.7 top=25.4 width=125.7
        hline Line13 left=12.7 top=43.2 width=125.7
        vline VLine1 left=68.6 top=25.4 height=17.8
        hline HLine3 left=12.7 top=30.5 width=125.7
        hline HLine4 left=12.7 top=47.0 width=125.7
        hline HLine5 left=12.7 top=61.5 width=125.7
        hline HLine6 left=12.7 top=66.8 width=125.7
        datatext DataText1 left=55.9 top=8.0 width=510.5 expr="corrid_qrl" size=8 bold=yes
        datatext DataText5 left=14.0 top=43.2 width=124.5 expr="doctype_qrl" size=8
        datatext DataText7 left=14.0 top=58.4 width=121.9 expr="coment_qrl" size=8
        datatext DataText8 left=14.0 top=63.5 width=121.9 expr="class_qrl" size=8
        datatext DataText16 left=14.0 top=68.6 width=124.5 expr="Report.DateShort + ' ' + Report.TimeShort" size=8 align=right
        datatext DataText10 left=12.7 top=1.3 width=127.0 expr="Param.title" font="MS Sans Serif" size=14 bold=yes align=center
        datatext DataText11 left=14.0 top=8.0 width=40.6 expr="Param.coresp" size=8 bold=yes
        datatext DataText12 left=14.0 top=25.4 width=50.8 expr="Param.nash_reg" size=8
        datatext DataText13 left=71.1 top=25.4 width=68.6 expr="Param.izpulnitel" size=8
        datamemo DataMemo1 left=14.0 top=12.7 width=121.9 height=12.7 expr="DataView2.coresp_qrl" size=8 bold=yes
        datamemo DataMemo2 left=14.0 top=30.5 width=54.6 height=12.7 expr="DataView2.doc_qrl" size=8 bold=yes
        datamemo DataMemo3 left=71.1 top=30.5 width=68.6 height=12.7 expr="DataView2.exec" size=8
        datamemo DataMemo4 left=14.0 top=48.3 width=121.9 height=10.2 expr="DataView2.about_qrl" size=8
